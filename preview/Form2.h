#pragma once

#include <QCursor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <optional>

class PictureBox;
class QGroupBox;
class QPushButton;
class QScrollBar;

// The preview window: the page in a viewport with scroll bars and drag panning, zoom
// in quarter steps, saving the document, and the way back to the main window.
// Positions and sizes are twips throughout, 15 to the pixel.
class Form2 : public QWidget {
    Q_OBJECT

public:
    explicit Form2(QWidget* parent = nullptr);
    ~Form2() override;

    // The window that "< Back" shows again (not owned).
    void setMainWindow(QWidget* mainWindow) { mMainWindow = mainWindow; }

    // The hand-over from the generation: the page picture into Picture1 (which sizes
    // itself to it), the document's path, then the window is shown.
    void HandOver(const QImage& page, const QString& wordFile);

    // Controls, by their names.
    PictureBox* Zoom_Ori = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    PictureBox* Picture2 = nullptr;
    PictureBox* Picture1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton8 = nullptr;

    // Full path of the temporary label document whose page is shown.
    QString mWordFile;

    bool mFirstActivate = false;
    float mZoom = 0.0f;
    qint32 mOrigWidth = 0;
    qint32 mOrigHeight = 0;
    qint32 mZoomWidth = 0;
    qint32 mZoomHeight = 0;
    qint16 mHScrollFactor = 0;
    qint16 mVScrollFactor = 0;
    float mDownX = 0.0f;
    float mDownY = 0.0f;

    // The hand pointer loaded at load time, if its file was there.
    const std::optional<QCursor>& handCursor() const { return mHandCursor; }

    // The window's routines.
    void Form_Load();
    void Form_Activate();
    void Form_QueryUnload();
    void Form_Unload();
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton6_Click();
    void PushButton8_Click();

    void ZoomByStep(qint32 direction);
    void SetZoom(float factor);
    void RedrawImage();
    void InitScrollbars();

    void HScroll1_Change();
    void VScroll1_Change();
    void picture1_MouseDown(int button, int shift, float x, float y);
    void picture1_MouseMove(int button, int shift, float x, float y);
    void Picture1_MouseUp(int button, int shift, float x, float y);
    void SetHScrollbarByPercent(QScrollBar* HScrollbar, qint16 percent);
    void SetVScrollbarByPercent(QScrollBar* VScrollbar, qint16 percent);

    // Pointer changes over the buttons, the background and the frame.
    void ShowHandPointer();
    void ShowArrowPointer();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();

    QWidget* mMainWindow = nullptr;
    std::optional<QCursor> mHandCursor;
    bool mInActivate = false;
};
