# Microsoft's WebView2 SDK, fetched at configure time with the ordinary NuGet
# client into this build tree (a restore of a throwaway project), never kept
# in the repository. Sets WEBVIEW2_INCLUDE (the package's own WebView2.h plus
# a forwarding header for mingw's lower-case file name) and WEBVIEW2_LOADER_DLL.
set(LUMORA_WEBVIEW2_VERSION "1.0.2903.40" CACHE STRING "Version of the Microsoft.Web.WebView2 package")

set(sdk_root "${CMAKE_BINARY_DIR}/webview2-sdk")
set(sdk_native "${sdk_root}/packages/microsoft.web.webview2/${LUMORA_WEBVIEW2_VERSION}/build/native")
if(NOT EXISTS "${sdk_native}/include/WebView2.h")
  find_program(DOTNET dotnet REQUIRED)
  file(WRITE "${sdk_root}/restore/restore.csproj" "<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"${LUMORA_WEBVIEW2_VERSION}\" /></ItemGroup>
</Project>
")
  message(STATUS "Fetching Microsoft.Web.WebView2 ${LUMORA_WEBVIEW2_VERSION} with NuGet")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "NUGET_PACKAGES=${sdk_root}/packages" DOTNET_CLI_TELEMETRY_OPTOUT=1
            DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 "${DOTNET}" restore "${sdk_root}/restore/restore.csproj"
    RESULT_VARIABLE restored OUTPUT_VARIABLE restore_log ERROR_VARIABLE restore_log)
  if(NOT restored EQUAL 0 OR NOT EXISTS "${sdk_native}/include/WebView2.h")
    message(FATAL_ERROR "NuGet could not restore Microsoft.Web.WebView2 ${LUMORA_WEBVIEW2_VERSION}:\n${restore_log}")
  endif()
endif()

# WebView2.h names the Windows SDK's EventToken.h; mingw ships it as eventtoken.h.
set(sdk_compat "${sdk_root}/compat")
file(CONFIGURE OUTPUT "${sdk_compat}/EventToken.h" CONTENT "#include <eventtoken.h>\n")

set(WEBVIEW2_INCLUDE "${sdk_native}/include" "${sdk_compat}")
set(WEBVIEW2_LOADER_DLL "${sdk_native}/x64/WebView2Loader.dll")
