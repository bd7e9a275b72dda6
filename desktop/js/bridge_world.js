// The page bridge's half inside its own script world of the top frame. Page code cannot reach this
// world's objects and this world's message handler is the only way to the native side, so the
// address sent with each call is that of the document that made it, read where the page cannot
// change it. Calls come from the page's world as window messages; only those that the top frame
// posted to itself go on, so a subframe never makes a call, whatever its origin.
(function () {
  "use strict";
  if (window !== window.top) return;
  const MARK = "kelvo-bridge";
  const self = window;
  const channel = window.webkit.messageHandlers.desktop;
  const stringify = JSON.stringify;

  function answer(target, text) {
    const message = {};
    message[MARK] = "reply";
    message.text = text;
    target.postMessage(message, "*");
  }

  self.addEventListener("message", function (event) {
    const data = event.data;
    if (data === null || typeof data !== "object" || data[MARK] !== "call") return;
    if (event.source !== self) {
      if (event.source) {
        answer(event.source, stringify({ id: null, ok: false, payload: "the page bridge takes calls from its top-level document only" }));
      }
      return;
    }
    const body = typeof data.body === "string" ? data.body : "";
    channel.postMessage(stringify({ url: String(self.location.href), body: body })).then(
      function (text) { answer(self, String(text)); },
      function (error) { answer(self, stringify({ id: null, ok: false, payload: String(error) })); });
  });

  // The native side hands events to the page through here.
  Object.defineProperty(self, "__DESKTOP_DELIVER__", {
    value: function (text) {
      const message = {};
      message[MARK] = "event";
      message.text = String(text);
      self.postMessage(message, "*");
    },
  });
})();
