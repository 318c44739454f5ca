#pragma once

namespace korvel {

// Gives the calling thread a lower scheduling priority (nice +10), so that the window's thread wins a
// core first. Linux keeps a nice value per thread; Qt's thread priorities change nothing under its
// default scheduler. A failure leaves the priority as it was.
void LowerThisThreadPriority();

}  // namespace korvel
