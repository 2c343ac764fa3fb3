#include "widgets/Skin.h"

#include "common/AppError.h"
#include "common/ProgramFolder.h"
#include "widgets/PictureBox.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStringDecoder>
#include <QWidget>

namespace vennamor {

void StyleSheetSkin::LoadSkin(const QString& path, const QString&)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read the skin %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Cannot read the skin %1: %2").arg(path, file.errorString()));
    // Stateless, so that a character cut off at the end counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw AppError(QStringLiteral("The skin %1 is not UTF-8 text").arg(path));
    mStyleSheet = text;
}

void StyleSheetSkin::ApplyWindow(QWidget* window)
{
    window->setStyleSheet(mStyleSheet);
}

QString SkinPath()
{
    return ProgramFolder() + QStringLiteral("/x/o.cjs");
}

void SetDarkText(QPalette& palette, QPalette::ColorRole role)
{
    palette.setColor(QPalette::Active, role, Qt::black);
    palette.setColor(QPalette::Inactive, role, Qt::black);
    palette.setColor(QPalette::Disabled, role, QColor(110, 110, 110));
}

void SetWhiteBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    // A fixed face gets a fixed text colour: the system's text colour belongs to the
    // system's face, and a dark scheme's light text vanishes on white.
    SetDarkText(palette, QPalette::WindowText);
    widget->setPalette(palette);
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

void SetButtonFaceBackground(QWidget* widget)
{
    // A reference to the system's colour, not a fixed one: the Button role of the
    // application palette. The text follows the system too, so the white face's dark
    // text goes with the white face (an empty palette sets no role of its own).
    widget->setPalette(QPalette());
    widget->setBackgroundRole(QPalette::Button);
    widget->setAutoFillBackground(true);
}

namespace {
bool IsFrameLike(const QWidget* w)
{
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w);
}
}  // namespace

void ApplySkin(QWidget* form, SkinComponent& skin)
{
    const QString path = SkinPath();
    if (!QFileInfo(path).isFile())
        return;

    SetButtonFaceBackground(form);
    for (QWidget* child : form->findChildren<QWidget*>()) {
        if (IsFrameLike(child) || qobject_cast<PictureBox*>(child))
            SetButtonFaceBackground(child);
    }
    skin.LoadSkin(path, QStringLiteral(""));
    skin.setApplyOptions(skin.ApplyOptions() | 1);
    skin.setSetting5(true);
    skin.setSetting10(true);
    skin.ApplyWindow(form);
}

void UseSystemFaceColors(QWidget* window)
{
    SetButtonFaceBackground(window);
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (IsFrameLike(child))
            SetButtonFaceBackground(child);
    }
}

}  // namespace vennamor
