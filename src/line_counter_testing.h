// For tests only: whether the windows of a file come in one piece, as a test wants it.
#pragma once

#include <optional>

// From now on every window mapped is taken to have come in one piece (true), or in many (false,
// as for a file that the page cache holds in small folios); with none, as the system says, as at
// the start.
void take_windows_as_in_one_piece_for_testing(std::optional<bool> in_one_piece);
