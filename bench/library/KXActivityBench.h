#pragma once

class QString;

// The activity rows' texts against hand-written loops over the same stored fields; prints one
// goal line each and answers whether all hold.
bool kxActivityBench(const QString& folder);
