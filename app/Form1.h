#pragma once

#include "common/Pointer.h"
#include "common/Skin.h"

#include <QCursor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vennamor {

// Opens a web page in the user's browser without waiting: xdg-open, no shell.
// Its outcome is not looked at: without an opener nothing happens.
void OpenUrlDetached(const QString& url);

// The main window: five address boxes in their frames and three push buttons.
// Created once; lives until the program ends.
class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence: skin, caption, icon and title, hand cursor, the
    // occasional home page, the five values from the store, the word processor
    // check. Every failing step is reported and the next one runs.
    void Form_Load();

    // Shows the window after start-up, the focus in Text1 with its text selected.
    void ShowAtStart();

    void PushButton1_Click();  // Help
    void PushButton2_Click();  // Load Sample/Example Data
    void PushButton6_Click();  // Start Creating Template

    // The window's pointer. Setting it applies the cursor at once.
    MousePointer mousePointer() const { return mPointer; }
    void setMousePointer(MousePointer pointer);
    // The picture of the custom pointer, when the cursor file was loaded.
    const std::optional<QCursor>& customPointer() const { return mCustomPointer; }

    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLineEdit* Text2 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLineEdit* Text3 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QLineEdit* Text4 = nullptr;
    QGroupBox* Frame6 = nullptr;
    QLineEdit* Text5 = nullptr;
    StyleSheetSkin SkinFramework1;

    // True while a label sheet is being generated.
    bool busy() const { return mBusy; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ConnectControls();
    // Ctrl+W, Ctrl+Q, the focus after the preview, the window's role (Form1Keys.cpp).
    void CreateKeys();
    void Text_Change(int index);
    void Text_GotFocus(QLineEdit* box);
    // The pointer rule: over a button the custom pointer, elsewhere the standard
    // one, never while the hourglass shows.
    void PointerMove(MousePointer wanted);

    QLineEdit* box(int index) const;  // Text1..Text5 for 1..5

    friend class Form1Seam;

    bool mBusy = false;
    // How the home page is opened; tests put their own in place.
    std::function<void(const QString& url)> mOpenUrl = OpenUrlDetached;
    MousePointer mPointer = MousePointer::Default;
    std::optional<QCursor> mCustomPointer;
    // A box that took the focus by a click: its text is selected again once the
    // press that follows has placed the caret.
    QLineEdit* mSelectAfterPress = nullptr;
    bool mStoreWriteReported = false;
    bool mShownOnce = false;
};

}  // namespace vennamor
