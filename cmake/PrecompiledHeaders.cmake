# Precompiled headers: the standard, Qt and GoogleTest headers that nearly every file of a kind includes are parsed
# once per build instead of once per file. Each kind of target has one small target that builds the precompiled
# header, and the targets of that kind reuse it, so that some sixty test programs do not each build their own.
#
# GCC checks on every use that the header was built with compatible flags and macros, and -Winvalid-pch (which
# CMake adds) turns a mismatch into a warning, so into an error under KEYVANE_WERROR: a reused header is never
# silently ignored. Clang is stricter about differing macros, so only GCC builds use them (the fuzz build is
# clang's and small).
#
# Off until measured: a first try built the core with them, but with GCC 12 the files' -O2 string warnings (known
# false positives) change with what is included before them, and ccache needs the include_file_mtime and
# include_file_ctime sloppiness to reuse results made with a header built in the same run.
option(KEYVANE_PCH "Precompile the headers that most files include (GCC)" OFF)
if(KEYVANE_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(KEYVANE_PCH OFF)
endif()
if(KEYVANE_PCH AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

set(KEYVANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <system_error> <thread> <utility> <vector>)
set(KEYVANE_PCH_QT
  <QAction> <QApplication> <QColor> <QComboBox> <QCoreApplication> <QDialog> <QDir> <QElapsedTimer> <QFile>
  <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QObject> <QPainter> <QPixmap> <QPointer>
  <QPushButton> <QRect> <QString> <QStringList> <QTimer> <QWidget>)
set(KEYVANE_PCH_QTEST <QSignalSpy> <QTemporaryDir> <QTest> <QtTest>)
set(KEYVANE_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# The target that builds the precompiled header of one kind: an object library over an empty file, linked like the
# targets of that kind so that it sees the same macros and flags.
function(keyvane_pch_kind kind)
  cmake_parse_arguments(ARG "" "" "HEADERS;LINK" ${ARGN})
  if(NOT KEYVANE_PCH OR TARGET keyvane_pch_${kind})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the precompiled header of the '${kind}' targets.\n")
  endif()
  add_library(keyvane_pch_${kind} OBJECT ${source})
  target_link_libraries(keyvane_pch_${kind} PRIVATE ${ARG_LINK})
  target_precompile_headers(keyvane_pch_${kind} PRIVATE ${ARG_HEADERS})
endfunction()

# Reuses the precompiled header of a kind in a target. The kinds are made on first use.
function(keyvane_use_pch target kind)
  if(NOT KEYVANE_PCH)
    return()
  endif()
  if(kind STREQUAL "core")
    keyvane_pch_kind(core HEADERS ${KEYVANE_PCH_STD} LINK Threads::Threads)
  elseif(kind STREQUAL "qt")
    keyvane_pch_kind(qt HEADERS ${KEYVANE_PCH_STD} ${KEYVANE_PCH_QT}
                     LINK Qt6::Widgets Qt6::Gui Qt6::Svg Qt6::DBus Threads::Threads)
  elseif(kind STREQUAL "gtest")
    keyvane_pch_kind(gtest HEADERS ${KEYVANE_PCH_STD} ${KEYVANE_PCH_GTEST}
                     LINK GTest::gtest GTest::gmock Threads::Threads)
  elseif(kind STREQUAL "qtest")
    keyvane_pch_kind(qtest HEADERS ${KEYVANE_PCH_STD} ${KEYVANE_PCH_QT} ${KEYVANE_PCH_QTEST}
                     LINK Qt6::Widgets Qt6::Gui Qt6::Svg Qt6::DBus Qt6::Test Threads::Threads)
  else()
    message(FATAL_ERROR "Unknown precompiled header kind '${kind}'")
  endif()
  target_precompile_headers(${target} REUSE_FROM keyvane_pch_${kind})
endfunction()
