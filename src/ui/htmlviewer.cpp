/*
 * Creates the web view the first time a page is loaded, then keeps it filling the viewer and shown
 * or hidden as last requested.
 */
#include "ui/htmlviewer.h"

#include <QWebEngineView>

HtmlViewer::HtmlViewer(QWidget *parent) : QWidget(parent)
{
}

QWebEngineView *HtmlViewer::ensureView()
{
    if (!m_view) {
        m_view = new QWebEngineView(this);
        m_view->setGeometry(rect());
        // Applies any visibility chosen before the view existed, so hiding the viewer before the
        // first load still holds afterwards.
        m_view->setVisible(m_viewVisible);
    }
    return m_view;
}

void HtmlViewer::loadHtml(const QString &html, const QUrl &baseUrl)
{
    ensureView()->setHtml(html, baseUrl);
}

void HtmlViewer::setViewVisible(bool visible)
{
    m_viewVisible = visible;
    if (m_view)
        m_view->setVisible(visible);
}

void HtmlViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}
