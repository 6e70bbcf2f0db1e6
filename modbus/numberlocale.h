#pragma once

// Numbers are written and read with '.' in every program, whatever the
// system's locale: Qt's default locale and the C library's numeric category
// both stay "C". Qt sets the C library's locale from the environment when an
// application object is made, and libraries below us (the Excel writer)
// format numbers through printf, which follows it.
//
// Call it from main after the application object is made. It also holds for
// every application object made later (a program that makes its own per
// sub-command calls it once before them).
void UseCNumberFormats();
