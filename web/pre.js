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

// The wasm by XMLHttpRequest instead of emscripten's streaming fetch, so the loading bar can count
// its bytes beside the data file's; it compiles once it is all there.
Module.instantiateWasm = function (imports, receiveInstance) {
  var xhr = new XMLHttpRequest();
  xhr.open('GET', wasmBinaryFile);
  xhr.responseType = 'arraybuffer';
  xhr.onprogress = function (e) {
    if (Module.loadingProgress) Module.loadingProgress('wasm', e.loaded, e.lengthComputable ? e.total : 0);
  };
  xhr.onload = function () {
    if (xhr.status !== 200 && xhr.status !== 0) {
      abort('the game\'s code could not be loaded: ' + wasmBinaryFile + ' ' + xhr.status);
      return;
    }
    var bytes = xhr.response;
    if (Module.loadingProgress) Module.loadingProgress('wasm', bytes.byteLength, bytes.byteLength);
    WebAssembly.instantiate(bytes, imports).then(function (result) {
      receiveInstance(result.instance, result.module);
    }, function (err) {
      abort('the game\'s code could not be compiled: ' + err);
    });
  };
  xhr.onerror = function () { abort('the game\'s code could not be loaded: ' + wasmBinaryFile); };
  xhr.send();
  return {};  // the exports come later, through receiveInstance
};

// SDL reads the pixel ratio again on a resize of the window; a new ratio alone (the page moved to
// another screen) fires none, so the canvas would keep the old one's pixels. Looked at once a
// display frame, which costs a comparison; media queries on resolution do not fire everywhere.
(function watchPixelRatio(last) {
  requestAnimationFrame(function () {
    if (devicePixelRatio !== last) window.dispatchEvent(new Event('resize'));
    watchPixelRatio(devicePixelRatio);
  });
})(devicePixelRatio);
