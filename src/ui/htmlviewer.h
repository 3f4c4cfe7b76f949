#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

// An HTML viewer whose web engine starts only when the first page is loaded, so a run (or a test)
// that never shows a map never starts the engine.
class HtmlViewer : public QWidget
{
    Q_OBJECT

public:
    explicit HtmlViewer(QWidget *parent = nullptr);

    void loadHtml(const QString &html, const QUrl &baseUrl = QUrl());
    bool hasView() const { return m_view != nullptr; }
    QWebEngineView *view() const { return m_view; }
    // Shows or hides the web view itself (the viewer's own frame stays as it is).
    void setViewVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWebEngineView *ensureView();

    QWebEngineView *m_view = nullptr;
    bool m_viewVisible = true;
};
