#pragma once

#include <QString>

#include <cstddef>
#include <optional>

namespace commandline {

// The share of the inputs this process converts, as "--shard K/N" names it: the
// K-th of N, counted from 1.
struct Shard {
    int index = 1;
    int count = 1;
};

// "K/N" with 1 <= K <= N, both written in decimal digits alone; nothing else.
std::optional<Shard> parseShard(QStringView text);

// Whether the input at `position` (from 0) of the whole list belongs to the
// share. Decided from the position alone, never from the file: N processes
// given the same list agree on every input, even when one of them cannot see
// a file that the others can, so each input belongs to exactly one share.
// The inputs are dealt in turn (position modulo N), so that a run of long
// files in a row is spread over all the shares.
bool inShard(std::size_t position, const Shard &shard);

} // namespace commandline
