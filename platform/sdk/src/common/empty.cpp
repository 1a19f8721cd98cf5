// Stands in for a library part whose sources are not written yet.
