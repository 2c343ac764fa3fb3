// "Start Creating Template": the main window's side of the label sheet generation.
#include "app/Form1.h"
#include "app/Form1Generation.h"

#include "common/PictureBox.h"
#include "labels/LabelSheet.h"
#include "labels/Snapshot.h"
#include "preview/Form2.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

QPointer<Form2> gPreview;

class MainWindowHost : public GenerationHost {
public:
    explicit MainWindowHost(Form1& form) : mForm(form) {}

    QString fieldText(int n) const override
    {
        QLineEdit* const boxes[] = {mForm.Text1, mForm.Text2, mForm.Text3, mForm.Text4, mForm.Text5};
        return boxes[n - 1]->text();
    }
    void setPointer(MousePointer pointer) override
    {
        mForm.setMousePointer(pointer);
        // The office calls that follow block the event loop: let the window system
        // see the new pointer now.
        QGuiApplication::sync();
    }
    void SaveDocAsJPG(const QString& inFile) override { mForm.SaveDocAsJPG(inFile); }

    void assignPreviewPicture(const QImage& page) override { preview().Picture1->setPicture(page); }
    void setPreviewWordFile(const QString& path) override { preview().mWordFile = path; }
    void showPreview() override
    {
        Form2& form = preview();
        form.show();
        form.raise();
        form.activateWindow();
    }
    void hideMainWindow() override { mForm.hide(); }

private:
    Form2& preview()
    {
        if (!gPreview) {
            // Its first use creates it, and its load handler runs before anything is
            // handed to it. It lives as long as the main window.
            gPreview = new Form2();
            gPreview->setMainWindow(&mForm);
            QObject::connect(&mForm, &QObject::destroyed, [] { delete gPreview.data(); });
        }
        return *gPreview;
    }

    Form1& mForm;
};

}  // namespace

Form2* PreviewWindow()
{
    return gPreview;
}

void Form1::PushButton6_Click()
{
    MainWindowHost host(*this);
    GenerateLabelSheet(host, mBusy);
}

void Form1::SaveDocAsJPG(const QString& inFile)
{
    ::SaveDocAsJPG(inFile);
}
