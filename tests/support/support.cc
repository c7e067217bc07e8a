// Shared test helpers live beside this file.
namespace tarnbeck::testing {
namespace {
[[maybe_unused]] constexpr int kSupport = 0;
}
}  // namespace tarnbeck::testing
