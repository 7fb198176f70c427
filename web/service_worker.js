// Keeps the page's files for playing offline. The build writes in the cache's name, taken from
// the files' contents, and the list of files: a new build installs a new worker whose cache holds
// a whole matching set, and drops the older caches once it takes over.
const CACHE = '@CACHE@';
const FILES = @FILES@;
const PREFIX = 'kelvarro-';

self.addEventListener('install', (event) => {
  // Through the browser's cache, which the page has just filled: the server marks every file
  // "no-cache", so each is checked against the server and only a changed one moves again.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((n) => n.startsWith(PREFIX) && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

const scope = new URL(self.registration.scope);
const kept = new Set(FILES.map((f) => new URL(f, scope).pathname));

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  // Only the page's own files; config.json, the score service and the rest go to the network.
  if (event.request.method !== 'GET' || url.origin !== scope.origin || !kept.has(url.pathname)) {
    return;
  }
  // The address's query (?service=) is the page's, not part of the file.
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(url.pathname))
    .then((hit) => hit || fetch(event.request)));
});
