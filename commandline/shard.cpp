#include "commandline/shard.h"

namespace commandline {

namespace {

// The shares a list is cut into at most: far beyond any cluster.
constexpr int maximumShares = 1'000'000;

// A positive decimal count of at most maximumShares, digits alone.
std::optional<int> countIn(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 7)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > maximumShares)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Shard> parseShard(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const std::optional<int> index = countIn(text.first(slash));
    const std::optional<int> count = countIn(text.sliced(slash + 1));
    if (!index || !count || *index > *count)
        return std::nullopt;
    return Shard{*index, *count};
}

bool inShard(std::size_t position, const Shard &shard)
{
    return position % std::size_t(shard.count) == std::size_t(shard.index - 1);
}

} // namespace commandline
