// Hands window input to the shared queue. A separate unit because the queue's header names
// message constants that windows.h defines as macros.
#pragma once

namespace plat::win {

void push_input(unsigned short message, int x, int y, int wheel, int vk);

}  // namespace plat::win
