// Nothing to load here: the store families are registered by the app entry (web/main.tsx).
export {};
