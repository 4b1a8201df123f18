/*
 * A peak of exactly -90 dBFS is not silent; minus infinity is.
 */
#include "media/render/resultrecord.h"

namespace media {

bool isSilent(double peakDbfs)
{
    return peakDbfs < silentBelowDbfs;
}

} // namespace media
