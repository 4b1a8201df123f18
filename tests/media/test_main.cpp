#include <QCoreApplication>

#include <gtest/gtest.h>

// The devices deliver their events through Qt's event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
