#pragma once
// What the article tests share: a data folder with the full schema, the program's printer recording
// (reset after each test), and the text of a PDF file.
#include "app/modulo1.h"
#include "platform/database.h"
#include "platform/printer.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("SORVEL_NO_VIEWER", "1");
        t.makeDataFolder();
        printer::current().reset();
        printer::current().setMode(printer::Printer::Mode::Recording);
    }
    void TearDown() override { printer::current().reset(); }
    static QSqlDatabase db() { return database::open(M().percorso_dati); }

    TestRoot t;
};

