// SDL asks this for the canvas's pixels per CSS pixel. A phone's 3 is plenty for the game's art;
// a denser screen would only cost drawing time and memory.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio__sig: 'd',
  emscripten_get_device_pixel_ratio: function () {
    return Math.min((typeof devicePixelRatio == 'number' && devicePixelRatio) || 1, 3);
  },
});
