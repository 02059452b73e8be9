// The cloud-sync script.
export {};
