// Placeholder for folders with no sources yet.
