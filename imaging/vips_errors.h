#pragma once

#include <functional>
#include <string>

namespace korvel {

// libvips keeps one error buffer for the whole process, and a failing call appends its text there from
// whichever thread ran it, a pipeline's own threads included: text cannot be told apart while other calls
// run, and clearing it takes other callers' text too. So every libvips call Korvel makes runs through
// these, and nothing else reads or clears the buffer. Calls run side by side with the buffer frozen (they
// add nothing to it); a caller that needs a failure's own text runs the call again alone, the buffer
// thawed, and takes exactly the text that run added. Failures are rare, so running them alone costs
// little. Safe from several threads at once. Each call starts libvips first when nothing has (VipsGlobal),
// so libvips starts at its first use, and a program that never checks or thumbnails a picture never loads
// it.
class VipsErrors {
  public:
    // Runs call beside other such calls; whatever fails in it leaves no text in the buffer. A vips::VError
    // it throws goes on to the caller, its text meaningless.
    static void SideBySide(const std::function<void()>& call);

    // Runs call while no other libvips call of these runs, and returns the text it added to the buffer
    // (without a final line break), which it leaves as it stood before. What call throws goes on to the
    // caller after the buffer is restored.
    static std::string Alone(const std::function<void()>& call);

    // The buffer's text, which is cleared: for a libvips that failed to start, before any other call.
    static std::string TakeAtStart();
};

}  // namespace korvel
