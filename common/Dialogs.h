#pragma once

#include <QString>

class QWidget;

// Every modal box and the save dialog go through this interface, so that tests can
// answer them. All calls block until the user has answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message with an OK button only and no icon.
    virtual void information(const QString& caption, const QString& text) = 0;
    // The error report: warning icon, OK button only.
    virtual void warning(const QString& caption, const QString& text) = 0;
    // Yes and No, Yes the default, no icon. True when the answer is Yes.
    virtual bool question(const QString& caption, const QString& text) = 0;
    // The save dialog. `filter` is in Qt's form ("Word Files (*.doc)"). Returns the
    // chosen path exactly as the dialog gives it, or an empty text on Cancel.
    virtual QString saveFileName(const QString& title, const QString& filter,
                                 const QString& fileName) = 0;
};

// The real boxes: QMessageBox and QFileDialog. The dialog never asks about
// overwriting itself; the caller does.
class QtDialogs : public Dialogs {
public:
    void information(const QString& caption, const QString& text) override;
    void warning(const QString& caption, const QString& text) override;
    bool question(const QString& caption, const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter,
                         const QString& fileName) override;
};

// The dialogs the program uses now; the Qt ones unless a test put its own in place.
Dialogs& CurrentDialogs();

// Puts `dialogs` (not owned) in place for the guard's lifetime; at its end the dialogs
// that were in place before come back, so guards nest.
class DialogsOverride {
public:
    explicit DialogsOverride(Dialogs& dialogs);
    ~DialogsOverride();
    DialogsOverride(const DialogsOverride&) = delete;
    DialogsOverride& operator=(const DialogsOverride&) = delete;

private:
    Dialogs* mPrevious;
};


// A message box captioned with the application title, OK only, no icon.
void MsgBox(const QString& text);
