// The library's content is its Qt resources; this file only gives it a source of its
// own, which CMake needs for a static library.
namespace vennamor_resources_detail {
int anchor = 0;
}
