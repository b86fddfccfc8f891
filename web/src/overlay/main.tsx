import { mount } from "../shared/mount";
import { PageLabel } from "../shared/PageLabel";

mount(<PageLabel name="Nolu Overlay" />);
