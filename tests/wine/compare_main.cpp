// gdm_wine_compare OURS.png WINE.png NAME OUTDIR [readable]
// Compares a scene's frame drawn here with the same scene drawn on Wine (frame_gates.h),
// prints the figures, and on a failure writes both frames and their difference into
// OUTDIR as NAME-ours.png, NAME-wine.png and NAME-diff.png. `readable`: the labels are
// of the readable ruler style. Exit status 0 when every gate
// holds, 1 when one does not, 2 when a frame cannot be read.
#include <cstdio>
#include <string>

#include "frame_gates.h"

int main(int argc, char* argv[]) {
    const bool readable = argc == 6 && std::string(argv[5]) == "readable";
    if (argc != 5 && !readable) {
        std::fprintf(stderr, "usage: gdm_wine_compare OURS.png WINE.png NAME OUTDIR [readable]\n");
        return 2;
    }
    wine_gates::Image ours, wine;
    if (!platform::capture::ReadPng(argv[1], ours)) {
        std::fprintf(stderr, "gdm_wine_compare: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!platform::capture::ReadPng(argv[2], wine)) {
        std::fprintf(stderr, "gdm_wine_compare: cannot read %s\n", argv[2]);
        return 2;
    }
    const wine_gates::Report report = wine_gates::Compare(
        ours, wine, readable ? wine_gates::LabelStyle::Readable : wine_gates::LabelStyle::Classic);
    std::printf("%s: %s\n", argv[3], report.Summary().c_str());
    if (report.Passed())
        return 0;
    for (const std::string& failure : report.failures)
        std::printf("  FAILED %s\n", failure.c_str());
    const std::string base = std::string(argv[4]) + "/" + argv[3];
    platform::capture::WritePng(ours, (base + "-ours.png").c_str());
    platform::capture::WritePng(wine, (base + "-wine.png").c_str());
    if (!report.sizeMismatch)
        platform::capture::WritePng(wine_gates::DifferenceImage(ours, wine),
                                    (base + "-diff.png").c_str());
    std::printf("  frames and difference: %s-{ours,wine,diff}.png\n", base.c_str());
    return 1;
}
