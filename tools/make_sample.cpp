// zembrix-make-sample <out.zemFR> [--dpi N]: writes the sample document and its sheet images beside it.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/SampleDocument.h"

int main(int argc, char** argv) {
    std::string out;
    CSampleOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dpi" && i + 1 < argc) {
            options.dpi = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "Unknown option %s\n", arg.c_str());
            return 2;
        } else {
            out = arg;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "Usage: zembrix-make-sample <out.zemFR> [--dpi N]\n");
        return 2;
    }
    // Text is drawn with Qt's fonts, which need a GUI application but no display.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::string error;
    if (!MakeSampleDocument(out, options, error)) {
        std::fprintf(stderr, "zembrix-make-sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
