#pragma once

#include <QPalette>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace vennamor {

// The skin component: loads a skin file and applies it to a window. The real one
// reads the file as a Qt style sheet.
class SkinComponent {
public:
    virtual ~SkinComponent() = default;
    virtual void LoadSkin(const QString& path, const QString& iniFileName) = 0;
    virtual qint32 ApplyOptions() const = 0;
    virtual void setApplyOptions(qint32 flags) = 0;
    virtual void setSetting5(bool on) = 0;
    virtual void setSetting10(bool on) = 0;
    virtual void ApplyWindow(QWidget* window) = 0;
};

// The skin file is a Qt style sheet in UTF-8; loading fails with a description when it
// cannot be read or is not valid UTF-8 text.
class StyleSheetSkin : public SkinComponent {
public:
    void LoadSkin(const QString& path, const QString& iniFileName) override;
    qint32 ApplyOptions() const override { return mOptions; }
    void setApplyOptions(qint32 flags) override { mOptions = flags; }
    void setSetting5(bool on) override { mSetting5 = on; }
    void setSetting10(bool on) override { mSetting10 = on; }
    void ApplyWindow(QWidget* window) override;

private:
    QString mStyleSheet;
    qint32 mOptions = 0;
    bool mSetting5 = false;
    bool mSetting10 = false;
};

// The program's folder followed by "/x/o.cjs".
QString SkinPath();

// When the skin file exists: the form and its frames, labels and picture boxes go to
// the button-face colour, then the component loads the skin, gets apply-option 1 and
// its two settings, and skins the form. Without the file nothing is touched.
// Throws what the component throws.
void ApplySkin(QWidget* form, SkinComponent& skin);

// The window and its frames and labels go to the system button-face colour; picture
// boxes, text boxes, scroll bars and push buttons are left alone.
void UseSystemFaceColors(QWidget* window);

// Gives a widget a plain background: white as laid out, with black text whatever the
// palette; or the button-face colour, face and text following the system's colours.
void SetWhiteBackground(QWidget* widget);
void SetButtonFaceBackground(QWidget* widget);

// `role` black in `palette`, a readable grey where disabled: the text on a white face.
void SetDarkText(QPalette& palette, QPalette::ColorRole role);

}  // namespace vennamor
