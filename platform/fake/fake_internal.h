// Links between the files of the fake backend; not for tests.
#pragma once

namespace fake {
void ResetNetwork(); // called by Reset()
} // namespace fake
