#pragma once

#include <functional>
#include <string>

namespace korvel {

// libvips keeps one error buffer for the whole process, and a failing call appends its text there from
// whichever thread ran it, a pipeline's own threads included, so text cannot be told apart while other
// calls run. Korvel reads none of it: a check or thumbnail that fails says only that it failed. So every
// libvips call Korvel makes runs through these, with the buffer frozen, and nothing else reads or clears
// it. Safe from several threads at once. Each call starts libvips first when nothing has
// (VipsGlobal), so libvips starts at its first use, and a program that never checks or thumbnails a
// picture never loads it.
class VipsErrors {
  public:
    // Runs call beside other such calls; whatever fails in it leaves no text in the buffer. A vips::VError
    // it throws goes on to the caller, its text meaningless.
    static void SideBySide(const std::function<void()>& call);

    // The buffer's text, which is cleared: for a libvips that failed to start, before any other call.
    static std::string TakeAtStart();
};

}  // namespace korvel
