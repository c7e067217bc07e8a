// Placeholder translation unit for a layer that has no sources yet.
namespace tarnbeck {
namespace {
[[maybe_unused]] constexpr int kEmptyLayer = 0;
}
}  // namespace tarnbeck
