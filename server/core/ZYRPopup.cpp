/*
 * Calls the two entries of the notice library through pointers found by name at run time. Popup
 * and ResetPopups both start from Library, which hands back the loaded library or attempts a load,
 * and both do without the entry when either step fails.
 */
#include "ZYRPopup.h"

#include <QLibrary>
#include <memory>

#include "ZYRCommon.h"
#include "ZYRPlatform.h"

namespace {
std::unique_ptr<QLibrary> gLibrary;

QLibrary *Library() {
    if (gLibrary && gLibrary->isLoaded())
        return gLibrary.get();
    auto lib = std::make_unique<QLibrary>(ZYRPopup::LibraryPath());
    // Notices still open run the library's code: it stays until the
    // program ends.
    lib->setLoadHints(QLibrary::PreventUnloadHint);
    if (!lib->load())
        return nullptr;
    // Stored only once loaded, so a failed attempt leaves nothing behind and the next call starts
    // afresh.
    gLibrary = std::move(lib);
    return gLibrary.get();
}
} // namespace

namespace ZYRPopup {

QString LibraryPath() { return ZYRPlatform::ProgramFolder() + QLatin1Char('/') + c_PopupLibrary; }

qint32 Popup(const QString &aTitle, const QString &aMsg, quint32 aTimeOut) {
    QLibrary *lib = Library();
    const auto popup = lib ? reinterpret_cast<TZYRPopupFx>(lib->resolve("Popup")) : nullptr;
    if (!popup)
        return -1;
    TZYRPopupInfos infos{};
    // Title and Msg point into the caller's strings without a copy, so they hold only as long as
    // aTitle and aMsg do.
    infos.Title = reinterpret_cast<const char16_t *>(aTitle.utf16());
    infos.Msg = reinterpret_cast<const char16_t *>(aMsg.utf16());
    infos.FontName = nullptr;
    infos.FontSize = 10;
    infos.FontBold = 0;
    infos.FontItalic = 0;
    infos.FontUnderlined = 0;
    infos.FontColor = 0;
    infos.Buttons = 1;
    infos.TimeOut = aTimeOut;
    infos.Transparency = 0;
    return popup(&infos, nullptr, 0);
}

void ResetPopups() {
    QLibrary *lib = Library();
    const auto reset = lib ? reinterpret_cast<TZYRResetPopupsFx>(lib->resolve("ResetPopups")) : nullptr;
    if (reset)
        reset();
}

bool Loaded() { return gLibrary && gLibrary->isLoaded(); }

} // namespace ZYRPopup
