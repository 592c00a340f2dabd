#pragma once
// A query's rows as the tests compare them: each row its columns joined by "|", NULL as
// "NULL". A query that cannot be prepared or run to its end gives, as its last row,
// "error: " and SQLite's message.
#include <sqlite3.h>

#include <string>
#include <vector>

inline std::vector<std::string> SqlRows(sqlite3* db, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return {"error: " + std::string(sqlite3_errmsg(db))};
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (column) row += "|";
            const unsigned char* text = sqlite3_column_text(statement, column);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    if (rc != SQLITE_DONE) rows.push_back("error: " + std::string(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
    return rows;
}

inline bool IsSqlError(const std::string& row) { return row.rfind("error: ", 0) == 0; }
