#pragma once

#include <QDialog>

class AlternatingList;
class ImageWell;

// The photo lists' two detail windows: a photo's EXIF tags, and the photo itself. Each is one
// instance, made on first use and again after it was closed; a click inside closes it.
class ExifWindow : public QDialog
{
    Q_OBJECT

public:
    // The open window, or a new one.
    static ExifWindow *instance();
    static ExifWindow *existing();

    AlternatingList *ListBox1 = nullptr;

    // Shown as a sheet of parent: window-modal, and the call returns at once.
    void ShowModalWithin(QWidget *parent);

private:
    explicit ExifWindow(QWidget *parent = nullptr);
    bool ListBox1_CellClick(int row, int column, int x, int y);
};

class PictureWindow : public QDialog
{
    Q_OBJECT

public:
    static PictureWindow *instance();
    static PictureWindow *existing();

    ImageWell *PictureWell1 = nullptr;

    void ShowModalWithin(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PictureWindow(QWidget *parent = nullptr);
};
