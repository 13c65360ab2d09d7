// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs.h"

#include <system_error>
#include <thread>

// Hands `work` to a new detached thread; a std::system_error from starting it becomes false.
bool runDetached(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}
