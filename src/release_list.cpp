/*
 * Pops each release before calling it, so none runs twice.
 */
#include "release_list.hpp"

void ReleaseList::run() {
    while (!releases.empty()) {
        auto release = std::move(releases.back());
        releases.pop_back();
        release();
    }
}
