#pragma once

#include "labels/LabelSheet.h"
#include "widgets/Pointer.h"
#include "widgets/Skin.h"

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
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence: skin, caption, icon and title, hand cursor, the
    // occasional home page, the five values from the store, the word processor
    // check. Every failing step is reported and the next one runs.
    void startUp();

    // Shows the window after start-up, the focus in nameBox with its text selected.
    void ShowAtStart();

    void showHelp();    // Help
    void fillSample();  // Load Sample/Example Data
    void startSheet();  // Start Creating Template

    // The window's pointer. Setting it applies the cursor at once.
    MousePointer mousePointer() const { return mPointer; }
    void setMousePointer(MousePointer pointer);
    // The picture of the custom pointer, when the cursor file was loaded.
    const std::optional<QCursor>& customPointer() const { return mCustomPointer; }

    QPushButton* startButton() const { return mStartButton; }
    QPushButton* helpButton() const { return mHelpButton; }
    QPushButton* sampleButton() const { return mSampleButton; }
    QGroupBox* nameFrame() const { return mNameFrame; }
    QLineEdit* nameBox() const { return mNameBox; }
    QGroupBox* addressFrame() const { return mAddressFrame; }
    QLineEdit* addressBox() const { return mAddressBox; }
    QGroupBox* cityFrame() const { return mCityFrame; }
    QLineEdit* cityBox() const { return mCityBox; }
    QGroupBox* stateFrame() const { return mStateFrame; }
    QLineEdit* stateBox() const { return mStateBox; }
    QGroupBox* zipFrame() const { return mZipFrame; }
    QLineEdit* zipBox() const { return mZipBox; }
    StyleSheetSkin windowSkin;

    // True while a label sheet is being generated.
    bool busy() const { return mSheet.running(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, by what they are; their object names stay as they were.
    QPushButton* mStartButton = nullptr;
    QPushButton* mHelpButton = nullptr;
    QPushButton* mSampleButton = nullptr;
    QGroupBox* mNameFrame = nullptr;
    QLineEdit* mNameBox = nullptr;
    QGroupBox* mAddressFrame = nullptr;
    QLineEdit* mAddressBox = nullptr;
    QGroupBox* mCityFrame = nullptr;
    QLineEdit* mCityBox = nullptr;
    QGroupBox* mStateFrame = nullptr;
    QLineEdit* mStateBox = nullptr;
    QGroupBox* mZipFrame = nullptr;
    QLineEdit* mZipBox = nullptr;

    void CreateControls();
    void ConnectControls();
    // Ctrl+W, Ctrl+Q, the focus after the preview, the window's role (MainWindowKeys.cpp).
    void CreateKeys();
    void boxChanged(int index);
    void boxEntered(QLineEdit* box);
    // The pointer rule: over a button the custom pointer, elsewhere the standard
    // one, never while the hourglass shows.
    void PointerMove(MousePointer wanted);

    QLineEdit* box(int index) const;  // nameBox..zipBox for 1..5

    friend class MainWindowSeam;

    // The label sheet's runs, one at a time.
    SheetEngine mSheet;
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
