/*
 * Checks that the documents, roaming and local known folders exist and that the host Platform
 * builds its app, documents and executable folders from them. It also checks that drive paths
 * resolve to native absolute paths, and that a folder with a Chinese name can be created on the
 * test prefix's D: drive and read back with its name intact.
 */
#include "known_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "system.h"
#include "win_test_support.h"

namespace lumora {
namespace {

TEST(WindowsKnownFolders, EachFolderExistsAndTheHostPlatformUsesThem) {
  const auto documents = known_folder_path(KnownFolder::documents);
  const auto roaming = known_folder_path(KnownFolder::roaming_app_data);
  const auto local = known_folder_path(KnownFolder::local_app_data);
  // Pointers to the three optionals let one loop check them all.
  for (const auto* folder : {&documents, &roaming, &local}) {
    ASSERT_TRUE(folder->has_value());
    EXPECT_TRUE(fs::is_directory(host_platform().resolve(**folder))) << **folder;
  }
  // Roaming and local must differ, or the two app folders built from them would be the same
  // folder.
  EXPECT_NE(*roaming, *local);

  const Platform& host = host_platform();
  EXPECT_EQ(host.rules, Rules::windows);
  // Each app folder is its resolved known folder plus the app's folder name.
  EXPECT_EQ(*host.roaming_app_dir(), host.resolve(*roaming) / "app.lumora.desktop");
  EXPECT_EQ(*host.local_app_dir(), host.resolve(*local) / "app.lumora.desktop");
  EXPECT_EQ(*host.documents_dir(), host.resolve(*documents));
  ASSERT_TRUE(host.exe_dir);
  EXPECT_EQ(*host.exe_dir, testing::program_folder());
  EXPECT_EQ(host.pid, static_cast<long>(GetCurrentProcessId()));
  EXPECT_TRUE(host.var("SystemRoot"));
}

TEST(WindowsPaths, DrivePathsResolveToAbsoluteFoldersOfThatDrive) {
  const Platform& host = host_platform();
  // Forward slashes and a trailing slash come back as backslashes with no trailing separator,
  // while a bare drive root keeps its backslash.
  const struct {
    const char* system_path;
    const wchar_t* native;
  } cases[] = {
      {"C:\\Users\\someone", L"C:\\Users\\someone"},
      {"C:/Users/someone/", L"C:\\Users\\someone"},
      {"D:\\", L"D:\\"},
      {"D:\\Lumora\\作品", L"D:\\Lumora\\作品"},
  };
  for (const auto& c : cases) {
    const auto path = host.resolve(c.system_path);
    EXPECT_TRUE(path.is_absolute()) << c.system_path;
    EXPECT_EQ(path.wstring(), c.native) << c.system_path;
  }
}

// The test prefix maps D: to a folder, as on a machine with a second disk.
TEST(WindowsPaths, WorksFolderOnDriveDIsCreatedUnderItsChineseName) {
  const Platform& host = host_platform();
  ASSERT_TRUE(fs::is_directory(host.resolve("D:\\"))) << "the wine prefix has no D: drive";
  const auto works = host.resolve("D:\\Lumora\\作品");
  fs::remove_all(works);
  ASSERT_TRUE(fs::create_directories(works));

  WIN32_FIND_DATAW found{};
  // The wildcard search returns the name as stored on disk, so an exact match shows the Chinese
  // letters were written without being altered.
  HANDLE search = FindFirstFileW(L"D:\\Lumora\\作*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"作品");
  fs::remove_all(works);
}

}  // namespace
}  // namespace lumora
