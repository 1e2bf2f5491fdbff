// What the program offers a front end and says to the player's assistive technology: made once
// here for every backend, which only shows or hands on what it is given.
#include "backend.h"
#include "system.h"

namespace sys {

void declare_actions(const std::vector<Action>& actions)
{
    plat::backend::pump();
    plat::backend::declare_actions(actions);
}

void say(std::string_view text)
{
    if (text.empty()) return;
    plat::backend::pump();
    plat::backend::say(text);
}

bool high_contrast_preferred()
{
    plat::backend::pump();
    return plat::backend::high_contrast_preferred();
}

}  // namespace sys
