// Runs before the game's main: the documents directory lives in IndexedDB, read in first.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var dir = '/docs';
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  addRunDependency('kelvarro-documents');
  FS.syncfs(true, function (err) {
    if (err) console.error('documents not read from IndexedDB:', err);
    removeRunDependency('kelvarro-documents');
    if (Module.onDocumentsRead) Module.onDocumentsRead();
  });

  // One copy at a time; asks that arrive meanwhile are folded into one more copy after it.
  var copying = false, again = false;
  Module.kelvarroSyncDocuments = function () {
    if (copying) {
      again = true;
      return;
    }
    copying = true;
    FS.syncfs(false, function (err) {
      copying = false;
      if (err) console.error('documents not saved to IndexedDB:', err);
      if (Module.onDocumentsSaved) Module.onDocumentsSaved(err);
      if (again) {
        again = false;
        Module.kelvarroSyncDocuments();
      }
    });
  };
  // A last copy when the page goes away, for anything written since the last one.
  window.addEventListener('pagehide', function () { Module.kelvarroSyncDocuments(); });
});
