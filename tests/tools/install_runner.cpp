// Test tool: runs one install from a second process.
// install_runner.exe <installer folder> <target text> <esc 0|1> <exit 0|1> <restart 0|1> <order>
//                    <ready file> <go file> <result file>
// At the confirmation it creates the ready file and answers yes once the go
// file appears. The result file receives "ok" or the failure's text (UTF-8).
// Exit 0 on success, 3 on a failed install, 2 on bad arguments.
#include <windows.h>

#include "installer/actions/install.h"
#include "installer/places/source.h"
#include "platform/fs.h"
#include "platform/wide.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 10) return 2;
    auto arg = [&](int i) { return d2r::narrow(argv[i]); };
    const std::string installerDir = arg(1), target = arg(2), ready = arg(7), go = arg(8), resultFile = arg(9);
    d2r::Options opts;
    opts.EscInstant = arg(3) == "1";
    opts.ExitButton = arg(4) == "1";
    opts.RestartButtons = arg(5) == "1";
    opts.RestartOrder = d2r::parseRestartOrder(arg(6));

    d2r::SourceContext src = d2r::newSourceContext(installerDir);
    std::string outcome;
    if (auto st = d2r::ValidateSource(src); st.failed()) {
        outcome = st.text();
    } else {
        auto session = d2r::TargetSession::resolve(target, false);
        if (!session.isOk()) {
            outcome = session.error().text;
        } else {
            auto res = d2r::performInstall({installerDir, src.Fingerprint, src, opts, std::move(session).value(),
                                            [&](const std::string&) {
                                                (void)d2r::fs::writeFile(ready, "ready",
                                                                         d2r::fs::CreateMode::Overwrite, false);
                                                for (int i = 0; i < 1200; ++i) {
                                                    if (d2r::fs::exists(go)) return true;
                                                    Sleep(50);
                                                }
                                                return false;
                                            },
                                            {}, {}});
            outcome = res.err.failed() ? res.err.text() : "ok";
        }
    }
    (void)d2r::fs::writeFile(resultFile, outcome, d2r::fs::CreateMode::Overwrite, false);
    return outcome == "ok" ? 0 : 3;
}
