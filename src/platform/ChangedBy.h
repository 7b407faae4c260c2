#pragma once

namespace earsight {

// Who made a control's change. What the user does to a control is told to
// assistive technology; what the program does on its own (a cue setting the
// generator's fields and starting its pulses many times a second) is shown
// and read when asked, but not told: it would drown what the user did.
enum class ChangedBy { User, Program };

}  // namespace earsight
