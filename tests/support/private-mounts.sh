#!/bin/sh
# Runs a test in a mount namespace of its own, where it mounts small file
# systems and read-only views that nothing else sees and that end with it.
# The superuser (as in CI) needs nothing more; another user becomes root of a
# user namespace of its own for that.
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --mount --propagation private "$@"
fi
exec unshare --mount --propagation private --map-root-user "$@"
