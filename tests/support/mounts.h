#pragma once

#include <QString>

#include <cstddef>

namespace testsupport {

// A mount in the test's own mount namespace (the test runs under
// tests/support/private-mounts.sh), undone when it goes out of scope.
class ScopedMount {
public:
    // A tmpfs of `bytes` (whole pages) on `folder`.
    static ScopedMount tmpfs(const QString &folder, std::size_t bytes);
    // `folder` seen read-only, for the superuser too.
    static ScopedMount readOnly(const QString &folder);
    // `path` mounted over itself: nothing can be renamed over it or remove it.
    static ScopedMount pinned(const QString &path);

    ScopedMount(ScopedMount &&other) noexcept;
    ScopedMount &operator=(ScopedMount &&) = delete;
    ~ScopedMount();

    bool ok() const { return m_ok; }
    // Why the mount failed.
    const QString &error() const { return m_error; }

private:
    explicit ScopedMount(const QString &target)
        : m_target(target)
    {
    }
    void fail(const char *what);

    QString m_target;
    bool m_ok = false;
    QString m_error;
};

// Fills the file system of `folder` with a file named `name` until no byte
// more fits; false when it could not.
bool fillUp(const QString &folder, const QString &name = QStringLiteral("filler"));

} // namespace testsupport
