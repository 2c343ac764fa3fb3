#include "common/Skin.h"

#include "common/AppError.h"
#include "common/PictureBox.h"
#include "common/ProgramFolder.h"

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

void SetWhiteBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
    widget->setBackgroundRole(QPalette::Window);
    widget->setAutoFillBackground(true);
}

void SetButtonFaceBackground(QWidget* widget)
{
    // A reference to the system's colour, not a fixed one: the Button role of the
    // application palette.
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
