#pragma once

// The mark of a run that a signal (or, on Windows, a console's control
// event) stops: its handler sets it, every writing thread looks at it
// before each write and each take of ranges, and the run ends by that
// signal once the file is cut and the room given back.
namespace frame {

// Marks the run stopped by `signal`, unless another came first. Safe in a
// signal handler.
void stop_by_signal(int signal);

// The first signal that stopped the run; 0 when none came.
int stopping_signal();

}  // namespace frame
