// A sample plug-in library of the workstation program, offering both entry
// kinds: a menu command ("InitPlugIn") and a configuration interface
// ("CreatePlugIn"). When ZYR_PLUGIN_TRACE names a file, the command's click
// and the interface's last release each append one line to it ("Click",
// "Released"), so that the loaders can be checked.
#include <QFile>
#include <QString>
#include <atomic>
#include <cstring>

#include "ZYRPlugIn.h"

#define ZYR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
void Trace(const char *Line) {
    const QString file = qEnvironmentVariable("ZYR_PLUGIN_TRACE");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(QByteArray(Line) + '\n');
}

void Click() { Trace("Click"); }

const char16_t c_Caption[] = u"Exemple d'extension";

class TSampleCfgPlugIn final : public IZYRDefClientCfgPlugIn {
public:
    qint32 QueryInterface(const char *Iid, void **Out) override {
        if (!Out)
            return -1;
        *Out = nullptr;
        if (!Iid || std::strcmp(Iid, "IZYRDefClientCfgPlugIn") != 0)
            return -1;
        AddRef();
        *Out = static_cast<IZYRDefClientCfgPlugIn *>(this);
        return 0;
    }
    quint32 AddRef() override { return ++fCount; }
    quint32 Release() override {
        const quint32 left = --fCount;
        if (left == 0) {
            Trace("Released");
            delete this;
        }
        return left;
    }

private:
    ~TSampleCfgPlugIn() = default;
    std::atomic<quint32> fCount{0};
};
} // namespace

ZYR_PLUGIN_EXPORT void InitPlugIn(TZYRPlugInOptions *Options) {
    Options->Caption = c_Caption;
    // ZYR_PLUGIN_NO_CLICK set: a command without action.
    Options->OnClick = qEnvironmentVariableIsSet("ZYR_PLUGIN_NO_CLICK") ? nullptr : &Click;
    Options->ShortCut = 0x4000 | 'E'; // Ctrl+E
    Options->Bitmap = 0;
}

ZYR_PLUGIN_EXPORT void CreatePlugIn(IZYRDefClientCfgPlugIn **Result) {
    auto *plugIn = new TSampleCfgPlugIn;
    plugIn->AddRef();
    *Result = plugIn;
}
